# Collection units, departments, restriction list, user accounts.
kel_add_test(kel_tests_administration
    ${CMAKE_CURRENT_LIST_DIR}/CollectionUnitsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DepartmentsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RestrictionsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UserSettingsTest.cpp
)
target_link_libraries(kel_tests_administration PRIVATE Qt6::Test)
