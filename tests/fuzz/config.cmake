celdra_fuzz(config LIBS celdra_platform celdra_core)
