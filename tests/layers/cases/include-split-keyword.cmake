quorvane_layer(Base "${FIXTURE}" "base")
quorvane_layer(Top "${FIXTURE}" "top" PUBLIC Base)
quorvane_layer(SplitKeyword "${FIXTURE}" "splitkeyword")
