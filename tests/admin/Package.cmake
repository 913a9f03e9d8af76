# Parameter packages: extraction, package XML tables, system initialisation window, kelctl.
kel_add_test(kel_tests_admin_package
    ${CMAKE_CURRENT_LIST_DIR}/PackageTestSupport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PackageArchiveTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/XmlTableTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SystemInitTest.cpp
)
target_link_libraries(kel_tests_admin_package PRIVATE Qt6::Test)

# An import killed at several moments: kelctl is run and killed as a separate program.
kel_add_test(kel_tests_admin_interrupt
    ${CMAKE_CURRENT_LIST_DIR}/PackageTestSupport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PackageInterruptTest.cpp
)
target_link_libraries(kel_tests_admin_interrupt PRIVATE Qt6::Test)
add_dependencies(kel_tests_admin_interrupt kelctl)
target_compile_definitions(kel_tests_admin_interrupt PRIVATE KEL_KELCTL="$<TARGET_FILE:kelctl>")
