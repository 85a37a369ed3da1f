quorvane_layer(Base "${FIXTURE}" "base")
quorvane_layer(Top "${FIXTURE}" "top" PUBLIC Base)
quorvane_layer(Main "${FIXTURE}" "main" PROGRAM PRIVATE Top)
quorvane_layer_rule(rule "*" "top")
