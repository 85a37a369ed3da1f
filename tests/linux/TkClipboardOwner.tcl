# A Tk application that copies each line it reads on its standard input, the way Tk
# copies: it keeps the clipboard once it has it and only swaps the text. Says "copied"
# after each copy.
wm withdraw .
fconfigure stdin -buffering line
proc copyLine {} {
    if {[gets stdin line] < 0} {
        exit
    }
    clipboard clear
    clipboard append $line
    puts copied
    flush stdout
}
fileevent stdin readable copyLine
