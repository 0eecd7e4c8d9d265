# The coded sizes of the stored screen images (a figure, not a test).
add_executable(image_sizes bench/image_sizes.cpp)
target_link_libraries(image_sizes PRIVATE qvsetup_core pc_sim)
