# Parameter packages: extraction, package XML tables, system initialisation window, kelctl.
kel_add_test(kel_tests_admin_package
    ${CMAKE_CURRENT_LIST_DIR}/PackageTestSupport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PackageArchiveTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/XmlTableTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SystemInitTest.cpp
)
target_link_libraries(kel_tests_admin_package PRIVATE Qt6::Test)
