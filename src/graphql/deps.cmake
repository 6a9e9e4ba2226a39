# The schema records are generated at build time from the annotated schema.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(_kq_schema_dir ${CMAKE_CURRENT_SOURCE_DIR}/graphql/schema)
set(_kq_schema_out ${CMAKE_CURRENT_BINARY_DIR}/graphql_generated)
set(_kq_schema_parts 4)
set(_kq_schema_outputs ${_kq_schema_out}/graphql/schema_types.h ${_kq_schema_out}/graphql/operations.h
                        ${_kq_schema_out}/graphql/operations.cpp)
math(EXPR _kq_last "${_kq_schema_parts} - 1")
foreach(i RANGE ${_kq_last})
  list(APPEND _kq_schema_outputs ${_kq_schema_out}/graphql/schema_types_${i}.cpp)
endforeach()
add_custom_command(
  OUTPUT ${_kq_schema_outputs}
  COMMAND Python3::Interpreter ${_kq_schema_dir}/generate_schema.py ${_kq_schema_dir}/schema.graphql
          ${_kq_schema_out} ${_kq_schema_parts}
  DEPENDS ${_kq_schema_dir}/generate_schema.py ${_kq_schema_dir}/schema.graphql
  COMMENT "Generating the GraphQL schema records"
  VERBATIM)
target_sources(kq_data PRIVATE ${_kq_schema_outputs})
target_include_directories(kq_data PUBLIC ${_kq_schema_out})
