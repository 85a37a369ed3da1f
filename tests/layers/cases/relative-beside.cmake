quorvane_layer(Inner "${FIXTURE}" "outer/inner")
quorvane_layer(Outer "${FIXTURE}" "outer")
