celdra_fuzz(package LIBS celdra_doc celdra_platform celdra_core)
