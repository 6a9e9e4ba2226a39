# The keypads play their keys' tones through the call-kit bridge.
target_link_libraries(kq_ui PUBLIC kq_kestrelio_kit)
target_link_libraries(kq_ui PUBLIC kq_platform_connectivity)
