# The Darvex product the setup program installs (profiles/product builds it).
set(PRODUCT_NAME Darvex)
set(PRODUCT_VERSION 1.0.0)
set(PRODUCT_PUBLISHER Quelmorin)
# Shared libraries placed into the system folder; stand-ins built from
# profiles/product/stand_in_dll.cc.
set(PRODUCT_STAND_INS riched.dll riched20.dll riched32.dll)
