quorvane_layer(Base "${FIXTURE}" "base" PRIVATE Top)
quorvane_layer(Top "${FIXTURE}" "top" PUBLIC Base)
