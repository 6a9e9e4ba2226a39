# The keypads play their keys' tones through the call-kit bridge.
target_link_libraries(kq_ui PUBLIC kq_kestrelio_kit)
target_link_libraries(kq_ui PUBLIC kq_platform_connectivity)
# The country flags of the caller-ID chooser (npm flag-icons, square set), compiled
# in under ":/flags/<region>.svg". scripts/install-deps.sh installs them.
set(_kq_flags_dir ${PROJECT_SOURCE_DIR}/third_party/flag-icons/node_modules/flag-icons/flags/1x1)
file(GLOB _kq_flags CONFIGURE_DEPENDS ${_kq_flags_dir}/*.svg)
if(NOT _kq_flags)
  message(FATAL_ERROR "The country flags are missing in ${_kq_flags_dir}: run scripts/install-deps.sh")
endif()
qt_add_resources(kq_ui kq_flags PREFIX "/flags" BASE ${_kq_flags_dir} FILES ${_kq_flags})
# The 4:3 flags of the locale picker, from the same package, under ":/flags4x3/<region>.svg".
set(_kq_flags43_dir ${PROJECT_SOURCE_DIR}/third_party/flag-icons/node_modules/flag-icons/flags/4x3)
file(GLOB _kq_flags43 CONFIGURE_DEPENDS ${_kq_flags43_dir}/*.svg)
if(NOT _kq_flags43)
  message(FATAL_ERROR "The country flags are missing in ${_kq_flags43_dir}: run scripts/install-deps.sh")
endif()
qt_add_resources(kq_ui kq_flags_4x3 PREFIX "/flags4x3" BASE ${_kq_flags43_dir} FILES ${_kq_flags43})
