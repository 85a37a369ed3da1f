quorvane_layer(Base "${FIXTURE}" "base")
quorvane_layer(Relative "${FIXTURE}" "relative")
