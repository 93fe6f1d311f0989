celdra_fuzz(cmd LIBS celdra_cmd celdra_core)
