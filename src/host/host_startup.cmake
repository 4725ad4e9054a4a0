# The start-up sequence, without the toolkit: both the Linux program and the Windows tree build it.
add_library(hoststartup STATIC ${CMAKE_CURRENT_LIST_DIR}/host_startup.h ${CMAKE_CURRENT_LIST_DIR}/host_startup.cpp
    ${CMAKE_CURRENT_LIST_DIR}/engine_project.h)
target_include_directories(hoststartup PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(hoststartup PUBLIC hostplatform)
