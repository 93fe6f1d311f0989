celdra_fuzz(richtext LIBS celdra_gfx celdra_core)
