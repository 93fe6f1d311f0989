celdra_fuzz(dds LIBS celdra_gfx celdra_core)
