quorvane_layer(Base "${FIXTURE}" "base")
quorvane_layer(SourceOnly "${FIXTURE}" "sourceonly" PUBLIC Base)
