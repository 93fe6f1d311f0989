celdra_fuzz(query LIBS celdra_script celdra_core)
