celdra_fuzz(tga LIBS celdra_gfx celdra_core)
