# Where the build finds mirotype_render_icon, which turns the SVG pictures into PNGs and
# the .ico. It must run on the build machine: a native build makes it as one of its
# targets; a cross build takes the one named by MIROTYPE_ICON_RENDERER, or else builds
# packaging/icon_renderer on its own with the host's compiler and Qt.
#
# Sets MIROTYPE_ICON_RENDERER_COMMAND (what to run, may be a generator expression) and
# MIROTYPE_ICON_RENDERER_DEPENDS (what the rendering commands depend on).

set(MIROTYPE_ICON_RENDERER "" CACHE FILEPATH
    "A mirotype_render_icon for the build machine (cross builds only; built when empty)")

if(NOT CMAKE_CROSSCOMPILING)
    add_subdirectory(${PROJECT_SOURCE_DIR}/packaging/icon_renderer
        ${PROJECT_BINARY_DIR}/packaging/icon_renderer)
    set(MIROTYPE_ICON_RENDERER_COMMAND $<TARGET_FILE:mirotype_render_icon>)
    set(MIROTYPE_ICON_RENDERER_DEPENDS mirotype_render_icon)
elseif(MIROTYPE_ICON_RENDERER)
    set(MIROTYPE_ICON_RENDERER_COMMAND ${MIROTYPE_ICON_RENDERER})
    set(MIROTYPE_ICON_RENDERER_DEPENDS ${MIROTYPE_ICON_RENDERER})
else()
    include(ExternalProject)
    set(host_dir ${PROJECT_BINARY_DIR}/host-tools)
    # Nothing of the cross toolchain is passed on: the host's defaults find g++ and
    # the host's Qt.
    ExternalProject_Add(mirotype_host_icon_renderer
        SOURCE_DIR ${PROJECT_SOURCE_DIR}/packaging/icon_renderer
        BINARY_DIR ${host_dir}
        CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release
        INSTALL_COMMAND ""
        BUILD_BYPRODUCTS ${host_dir}/mirotype_render_icon
        USES_TERMINAL_BUILD OFF)
    set(MIROTYPE_ICON_RENDERER_COMMAND ${host_dir}/mirotype_render_icon)
    set(MIROTYPE_ICON_RENDERER_DEPENDS mirotype_host_icon_renderer
        ${host_dir}/mirotype_render_icon)
endif()

# mirotype_render_pngs(OUTPUT_VAR SVG [PNG SIZE]...): a build step that renders SVG to
# the given PNGs; appends the PNGs to OUTPUT_VAR.
function(mirotype_render_pngs out_var svg)
    set(outputs "")
    set(pairs ${ARGN})
    list(LENGTH pairs count)
    math(EXPR last "${count} - 1")
    foreach(i RANGE 0 ${last} 2)
        list(GET pairs ${i} png)
        list(APPEND outputs ${png})
    endforeach()
    get_filename_component(name ${svg} NAME)
    # Leak checks are off for this build step: under a sanitizer build, the font
    # database's caches held until exit must not fail the build.
    add_custom_command(OUTPUT ${outputs}
        COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
            ${MIROTYPE_ICON_RENDERER_COMMAND} ${svg} ${pairs}
        DEPENDS ${MIROTYPE_ICON_RENDERER_DEPENDS} ${svg}
        COMMENT "Rendering ${name}"
        VERBATIM)
    set(${out_var} ${${out_var}} ${outputs} PARENT_SCOPE)
endfunction()
