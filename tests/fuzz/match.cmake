celdra_fuzz(match LIBS celdra_core)
