celdra_fuzz(artfont LIBS celdra_gfx celdra_core)
