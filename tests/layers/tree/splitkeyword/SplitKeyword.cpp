// The directive itself broken over two lines.
#inc\
lude "top/Top.h"
