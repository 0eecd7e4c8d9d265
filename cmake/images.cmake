# The coded sizes of the stored screen images (a figure, not a test).
add_executable(image_sizes bench/image_sizes.cpp)
target_link_libraries(image_sizes PRIVATE qvsetup_core pc_sim)
# A full-screen image as text (the end-to-end tests' expected screens).
add_executable(screen_image tools/screen_image.cpp)
target_link_libraries(screen_image PRIVATE qvsetup_core pc_sim)
set_target_properties(screen_image PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
