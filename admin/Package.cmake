# Parameter packages: extraction, package XML tables, system initialisation.
target_sources(kelcore PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/PackageArchive.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SystemInit.cpp
    ${CMAKE_CURRENT_LIST_DIR}/XmlTable.cpp
)
target_sources(kelgui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/TfrmCsh.cpp
)

# Zips a folder of package files with the package password of a program folder, so that a
# demo folder gets a package to initialise from: kel_make_package FOLDER ARCHIVE
add_executable(kel_make_package ${CMAKE_CURRENT_LIST_DIR}/MakePackage.cpp)
target_link_libraries(kel_make_package PRIVATE kelcore)
