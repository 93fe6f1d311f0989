celdra_fuzz(undname LIBS celdra_undname celdra_core)
