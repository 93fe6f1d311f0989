celdra_fuzz(lines LIBS celdra_core)
