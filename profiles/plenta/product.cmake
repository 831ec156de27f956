# The Plenta product the setup program installs (profiles/product builds it).
set(PRODUCT_NAME Plenta)
set(PRODUCT_VERSION 1.0.0)
set(PRODUCT_PUBLISHER Quelmorin)
set(PRODUCT_STAND_INS)
