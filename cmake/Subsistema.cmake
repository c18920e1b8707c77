# vkr_subsystem(<name> [DEPENDS <subsystems>...] [UI_DEPENDS <libs>...])
#
# Every subsystem folder builds two libraries:
#   vkr_<name>     the rules: every *.cpp at the top of the folder. Qt Core/Gui, the database and
#                  zint only; Qt Widgets is not linked, so a rule cannot reach a window.
#   vkr_<name>_ui  the windows: everything under <folder>/ui (.cpp, .h, .ui, .qrc), on top of the rules.
# A file named main.cpp is left out: the executable is built by its own folder.
function(vkr_subsystem name)
  cmake_parse_arguments(A "" "" "DEPENDS;UI_DEPENDS" ${ARGN})
  file(GLOB rules_src CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER rules_src EXCLUDE REGEX "/main\\.cpp$")
  set(rules_deps)
  set(ui_deps)
  foreach(d IN LISTS A_DEPENDS)
    list(APPEND rules_deps vkr_${d})
    if(TARGET vkr_${d}_ui)
      list(APPEND ui_deps vkr_${d}_ui)
    endif()
  endforeach()

  if(rules_src)
    add_library(vkr_${name} STATIC ${rules_src})
    target_include_directories(vkr_${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(vkr_${name} PUBLIC Qt6::Core Qt6::Gui ${rules_deps})
  else()
    add_library(vkr_${name} INTERFACE)
    target_include_directories(vkr_${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(vkr_${name} INTERFACE Qt6::Core Qt6::Gui ${rules_deps})
  endif()

  file(GLOB ui_src CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/ui/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/ui/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/ui/*.ui ${CMAKE_CURRENT_SOURCE_DIR}/ui/*.qrc)
  if(ui_src)
    add_library(vkr_${name}_ui STATIC ${ui_src})
    target_include_directories(vkr_${name}_ui PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(vkr_${name}_ui PUBLIC vkr_${name} Qt6::Widgets Qt6::PrintSupport
                          ${ui_deps} ${A_UI_DEPENDS})
    set_target_properties(vkr_${name}_ui PROPERTIES AUTOUIC_SEARCH_PATHS ${CMAKE_CURRENT_SOURCE_DIR}/ui)
  endif()
endfunction()
