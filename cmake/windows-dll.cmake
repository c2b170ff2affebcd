# kxBaylineSdk.dll: the interface's functions exported through a module-definition
# file, which lists the fixed ordinals and the decorated __stdcall names that
# src/api/kxBaylineSdk.def.in gives, and every other exported function under its
# plain name.
#
# The module-definition file is generated at build time (tools/gen-def.cmake) from
# the symbols that the archive of interface objects actually defines, filtered
# through the interface's name list (tests/layout/export_names.txt): a function that
# is not built yet is not listed, and a defined KxBLN_Sdk_ function outside the list,
# or a __stdcall one without an export name in the table, stops the build. Reading
# the objects, rather than a list kept by hand, keeps the table right whichever
# export files exist. No function carries dllexport, so the file alone decides.
#
# The import library is then remade with dlltool from a second generated file that
# maps the callers' references (KxBLN_Sdk_GetNtpServer@8) to the decorated exports
# (_KxBLN_Sdk_GetNtpServer@8), which ld's own import library cannot express. A
# generated header, kx_exports.h, tells test programs which functions the DLL has
# and which ordinals and decorated names it must answer to.
#
# The 64-bit build (cmake/mingw-x86_64.cmake), which exists to run the tests under
# 64-bit Wine, takes the same table; x86-64 has no __stdcall decoration, so the two
# decorated exports keep their plain names there.
if(NOT CMAKE_NM OR NOT CMAKE_DLLTOOL)
  message(FATAL_ERROR "the Windows build needs nm and dlltool (see cmake/mingw-i686.cmake)")
endif()
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(KX_STDCALL_DECORATED OFF)
else()
  set(KX_STDCALL_DECORATED ON)
endif()

set(KX_DEF_TEMPLATE ${CMAKE_CURRENT_SOURCE_DIR}/src/api/kxBaylineSdk.def.in)
set(KX_EXPORT_NAMES ${CMAKE_CURRENT_SOURCE_DIR}/tests/layout/export_names.txt)
set(KX_GEN_DEF ${CMAKE_CURRENT_SOURCE_DIR}/tools/gen-def.cmake)

# kx_add_interface_dll(TARGET ARCHIVE SOURCES...): the DLL TARGET.dll made of the
# whole ARCHIVE (a static library target holding KxBLN_Sdk_ functions) and SOURCES,
# with the generated export table, the remade import library, and the INTERFACE
# target TARGET_import for callers (header with dllimport, kx_exports.h).
function(kx_add_interface_dll target archive)
  set(dir ${CMAKE_BINARY_DIR}/exports/${target})
  set(def ${dir}/${target}.def)
  set(implib_def ${dir}/${target}.implib.def)
  set(header ${dir}/kx_exports.h)
  add_custom_command(
    OUTPUT ${def} ${implib_def} ${header}
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DARCHIVE=$<TARGET_FILE:${archive}>
            -DNAMES=${KX_EXPORT_NAMES} -DTEMPLATE=${KX_DEF_TEMPLATE} -DDLL_NAME=${target}.dll
            -DDEF=${def} -DIMPLIB_DEF=${implib_def} -DHEADER=${header}
            -DSTDCALL_DECORATED=${KX_STDCALL_DECORATED} -P ${KX_GEN_DEF}
    DEPENDS ${archive} ${KX_DEF_TEMPLATE} ${KX_EXPORT_NAMES} ${KX_GEN_DEF}
    COMMENT "Generating the export table of ${target}.dll"
    VERBATIM)
  add_custom_target(${target}_exports DEPENDS ${def} ${implib_def} ${header})

  add_library(${target} SHARED ${ARGN})
  add_dependencies(${target} ${target}_exports)
  target_link_libraries(${target} PRIVATE -Wl,--whole-archive ${archive} -Wl,--no-whole-archive)
  target_link_options(${target} PRIVATE ${def} -Wl,--no-undefined)
  set_target_properties(${target} PROPERTIES PREFIX "" LINK_DEPENDS ${def})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_DLLTOOL} -d ${implib_def} -D ${target}.dll -l $<TARGET_LINKER_FILE:${target}>
    COMMENT "Making the import library of ${target}.dll"
    VERBATIM)

  # Callers read the interface header with dllimport: no KXSDK_STATIC for them.
  add_library(${target}_import INTERFACE)
  target_link_libraries(${target}_import INTERFACE ${target})
  target_include_directories(${target}_import INTERFACE ${PROJECT_SOURCE_DIR}/src/api ${dir})
  add_dependencies(${target}_import ${target}_exports)
endfunction()

kx_add_interface_dll(kxBaylineSdk kxsdk_api src/api/kx_library.cpp)
target_link_libraries(kxBaylineSdk PRIVATE kxsdk_core)
target_include_directories(kxBaylineSdk PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src/api)
set_target_properties(kxBaylineSdk PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
