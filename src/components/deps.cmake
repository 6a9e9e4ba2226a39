# The keypads play their keys' tones through the call-kit bridge.
target_link_libraries(kq_ui PUBLIC kq_kestrelio_kit)
