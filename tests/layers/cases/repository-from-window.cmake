quorvane_layer(Engine "${FIXTURE}" "engine")
quorvane_layer(Store "${FIXTURE}" "store" PUBLIC Engine)
quorvane_layer(Window "${FIXTURE}" "window" PRIVATE Store)
quorvane_layer_rule(rule "window" "store/*Repository.h")
