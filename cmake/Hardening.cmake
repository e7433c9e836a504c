# The hardening Debian builds its own packages with. Fortification needs the optimiser and gets in
# the way of the sanitisers, so it is left out of those builds.
add_compile_options(-fstack-protector-strong)
add_link_options(-Wl,-z,relro,-z,now)
if(NOT ORVANTA_SANITIZE AND NOT ORVANTA_TSAN AND NOT ORVANTA_FUZZ AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    add_compile_options(-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2)
endif()
