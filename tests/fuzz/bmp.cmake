celdra_fuzz(bmp LIBS celdra_gfx celdra_core)
