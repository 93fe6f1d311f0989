celdra_fuzz(jpeg LIBS celdra_gfx celdra_core)
