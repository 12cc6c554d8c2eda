# The browser build (emcmake, scripts/web.sh): the same targets as deps.cmake, made from the
# libraries scripts/web.sh built for WebAssembly under FARM_WEB_PREFIX. Nothing here touches the
# native build.
if(NOT FARM_WEB_PREFIX)
  message(FATAL_ERROR "FARM_WEB_PREFIX: the folder of the WebAssembly libraries (scripts/web.sh sets it)")
endif()
set(W ${FARM_WEB_PREFIX})

# Exceptions are caught (JSON parse errors, failed jobs), as in the native build.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)

function(farm_web_lib target)
  cmake_parse_arguments(A "" "" "LIBS;INCLUDES;DEPS" ${ARGN})
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  set(libs)
  foreach(l ${A_LIBS})
    list(APPEND libs ${W}/lib/${l})
  endforeach()
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${W}/include;${A_INCLUDES}"
                                             INTERFACE_LINK_LIBRARIES "${libs};${A_DEPS}")
endfunction()

add_library(Threads::Threads INTERFACE IMPORTED GLOBAL)
farm_web_lib(OpenSSL::Crypto LIBS libcrypto.a)
farm_web_lib(ZLIB::ZLIB LIBS libz.a)
farm_web_lib(PNG::PNG LIBS libpng16.a DEPS ZLIB::ZLIB)
farm_web_lib(JPEG::JPEG LIBS libjpeg.a)
farm_web_lib(nlohmann_json::nlohmann_json)
farm_web_lib(PkgConfig::QRENCODE LIBS libqrencode.a)
farm_web_lib(PkgConfig::SDL2 LIBS libSDL2.a INCLUDES ${W}/include/SDL2)
farm_web_lib(PkgConfig::FREETYPE LIBS libfreetype.a INCLUDES ${W}/include/freetype2)
farm_web_lib(PkgConfig::SDL2_TTF LIBS libSDL2_ttf.a DEPS PkgConfig::FREETYPE PkgConfig::SDL2)
farm_web_lib(PkgConfig::SDL2_MIXER LIBS libSDL2_mixer.a DEPS PkgConfig::SDL2)
farm_web_lib(PkgConfig::PIXMAN LIBS libpixman-1.a INCLUDES ${W}/include/pixman-1)
# The page has no SVG renderer (the art is rasterised at build time), no fontconfig (the font
# ships with the page) and no curl (HTTP goes through the browser's fetch).
add_library(PkgConfig::RSVG INTERFACE IMPORTED GLOBAL)
add_library(PkgConfig::FONTCONFIG INTERFACE IMPORTED GLOBAL)
add_library(CURL::libcurl INTERFACE IMPORTED GLOBAL)
