quorvane_layer(Base "${FIXTURE}" "base")
quorvane_layer(PrivateHeader "${FIXTURE}" "privatehdr" PRIVATE Base)
