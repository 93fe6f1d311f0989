celdra_fuzz(psd LIBS celdra_gfx celdra_core)
