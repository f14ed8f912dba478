# Dependencies of the browser build (the web preset). Header-only packages come from the same
# Debian packages as the desktop build, seen through a folder of links so that the host's system
# headers stay out of the emscripten compile; compiled libraries are built here from their sources:
# tinygltf and stb from their Debian headers, Dear ImGui and meshoptimizer from Debian's source
# packages (scripts/setup.sh unpacks them into build/web-deps/src).
set(ARDENTIX_WEB ON)
set(web_deps_src ${PROJECT_SOURCE_DIR}/build/web-deps/src)
set(web_headers ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${web_headers})

function(ardentix_web_header name)
  find_path(found_${name} ${name} PATHS /usr/include /usr/include/stb NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT found_${name})
    message(FATAL_ERROR "The web build needs ${name} from the desktop's Debian packages (run scripts/setup.sh)")
  endif()
  if(NOT EXISTS ${web_headers}/${name})
    file(CREATE_LINK ${found_${name}}/${name} ${web_headers}/${name} SYMBOLIC)
  endif()
endfunction()
foreach(header nlohmann glm fmt tiny_gltf.h stb_image.h stb_image_write.h)
  ardentix_web_header(${header})
endforeach()

foreach(source imgui/imgui.cpp meshoptimizer/src/simplifier.cpp)
  if(NOT EXISTS ${web_deps_src}/${source})
    message(FATAL_ERROR "The web build needs the Dear ImGui and meshoptimizer sources in build/web-deps/src (run scripts/setup.sh)")
  endif()
endforeach()

# <coroutine> and the floating-point <charconv> that emscripten's C++ library lacks.
include_directories(BEFORE SYSTEM ${PROJECT_SOURCE_DIR}/src/platform/web/compat)
# Exceptions: the JSON layer catches parse errors.
add_compile_options(-fexceptions)
# The coroutine compatibility header uses the Coroutines TS names this compiler still accepts.
add_compile_options(-Wno-deprecated-experimental-coroutine)
add_link_options(-fexceptions)

add_library(ardentix_web_headers INTERFACE)
target_include_directories(ardentix_web_headers SYSTEM INTERFACE ${web_headers})

add_library(nlohmann_json::nlohmann_json ALIAS ardentix_web_headers)
set(ARDENTIX_GLM ardentix_web_headers)
add_library(ardentix_web_fmt INTERFACE)
target_link_libraries(ardentix_web_fmt INTERFACE ardentix_web_headers)
target_compile_definitions(ardentix_web_fmt INTERFACE FMT_HEADER_ONLY=1)
add_library(fmt::fmt ALIAS ardentix_web_fmt)
add_library(Threads::Threads INTERFACE IMPORTED)

set(web_impl ${CMAKE_BINARY_DIR}/web-impl)
file(MAKE_DIRECTORY ${web_impl})
file(WRITE ${web_impl}/stb.c "#define STB_IMAGE_IMPLEMENTATION\n#include <stb_image.h>\n#define STB_IMAGE_WRITE_IMPLEMENTATION\n#include <stb_image_write.h>\n")
add_library(ardentix_web_stb STATIC ${web_impl}/stb.c)
target_link_libraries(ardentix_web_stb PUBLIC ardentix_web_headers)
add_library(PkgConfig::STB ALIAS ardentix_web_stb)

# tinygltf as Debian builds it (its image callbacks over stb), reading no files outside the bundle.
file(WRITE ${web_impl}/tinygltf.cpp
  "#define TINYGLTF_IMPLEMENTATION\n#define TINYGLTF_NO_EXTERNAL_IMAGE\n#include <tiny_gltf.h>\n")
add_library(ardentix_web_tinygltf STATIC ${web_impl}/tinygltf.cpp)
target_link_libraries(ardentix_web_tinygltf PUBLIC ardentix_web_headers ardentix_web_stb)
add_library(TinyGLTF::TinyGLTF ALIAS ardentix_web_tinygltf)

add_library(ardentix_web_imgui STATIC
  ${web_deps_src}/imgui/imgui.cpp ${web_deps_src}/imgui/imgui_draw.cpp ${web_deps_src}/imgui/imgui_tables.cpp
  ${web_deps_src}/imgui/imgui_widgets.cpp ${web_deps_src}/imgui/backends/imgui_impl_opengl3.cpp)
target_include_directories(ardentix_web_imgui SYSTEM PUBLIC ${web_deps_src}/imgui)
target_compile_definitions(ardentix_web_imgui PUBLIC IMGUI_IMPL_OPENGL_ES3 IMGUI_DISABLE_DEMO_WINDOWS)
add_library(PkgConfig::IMGUI ALIAS ardentix_web_imgui)

file(GLOB meshopt_sources ${web_deps_src}/meshoptimizer/src/*.cpp)
add_library(ardentix_web_meshoptimizer STATIC ${meshopt_sources})
target_include_directories(ardentix_web_meshoptimizer SYSTEM PUBLIC ${web_deps_src}/meshoptimizer/src)
add_library(meshoptimizer::meshoptimizer ALIAS ardentix_web_meshoptimizer)

# Only the viewer runs in the browser: the stand-in, the content tools, tests and benchmarks are
# desktop programs.
list(APPEND ARDENTIX_SKIP ardentix-portal ardentix-content ardentix-bundle)
