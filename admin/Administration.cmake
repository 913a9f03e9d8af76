# Collection units, departments, restriction list, user accounts.
target_sources(kelcore PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/CollectionUnits.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DeleteQuestion.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DepartmentFile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Restrictions.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UserAccount.cpp
)
target_sources(kelgui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/DepartmentTreeWidget.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GridColumns.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TFrmcjdw.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TfrmUserMng.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TfrmXzk.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TfrmYx.cpp
)
