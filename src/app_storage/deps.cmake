# The storage layer keeps its files through our object store.
target_link_libraries(kq_data PUBLIC kq_platform_object_db kq_platform_secure_storage)
