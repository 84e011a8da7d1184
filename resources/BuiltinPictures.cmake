# The built-in pictures are made at build time by the project's own deterministic generator, then embedded
# into dv_resources. Nothing generated is kept in the source tree.

file(GLOB generator_sources CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/resources/generator/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/resources/generator/*.h)
list(FILTER generator_sources EXCLUDE REGEX "/main\\.cpp$")
add_library(dv_picture_generator STATIC ${generator_sources})
target_include_directories(dv_picture_generator PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(dv_picture_generator PUBLIC dv_engine)
# The same bits on every machine: no fused multiply-add where the source has a multiply and an add.
target_compile_options(dv_picture_generator PRIVATE -ffp-contract=off)

add_executable(drawvista-make-pictures ${CMAKE_CURRENT_SOURCE_DIR}/resources/generator/main.cpp)
target_link_libraries(drawvista-make-pictures PRIVATE dv_picture_generator)

# Must match the generator's catalogue (a test checks every catalogued picture is embedded).
set(builtin_picture_files
  DefaultBrushes.png PastelBrushes.png WatercolorBrushes.png TemplateMatchingBrushes.png
  PencilTexture.png OldFilmTexture.png PaperTexture.png WatercolorTexture.png
  TextureCanvas.png TexturePaper.png TextureImpasto.png TextureWatercolor.png TextureCardboard.png TextureFabric.png
  Frame1.png Frame2.png Frame3.png Frame4.png Frame5.png Frame6.png Frame7.png
  manifest.txt)
set(builtin_picture_dir ${CMAKE_BINARY_DIR}/pictures)
list(TRANSFORM builtin_picture_files PREPEND ${builtin_picture_dir}/ OUTPUT_VARIABLE builtin_picture_paths)
add_custom_command(OUTPUT ${builtin_picture_paths}
  COMMAND drawvista-make-pictures --out ${builtin_picture_dir}
  DEPENDS drawvista-make-pictures
  COMMENT "Making the built-in pictures"
  VERBATIM)

set(builtin_qrc_text "<RCC>\n  <qresource prefix=\"/builtin/pictures\">\n")
foreach(file ${builtin_picture_files})
  string(APPEND builtin_qrc_text "    <file alias=\"${file}\">${builtin_picture_dir}/${file}</file>\n")
endforeach()
string(APPEND builtin_qrc_text "  </qresource>\n</RCC>\n")
file(WRITE ${CMAKE_BINARY_DIR}/generated_pictures.qrc.new "${builtin_qrc_text}")
configure_file(${CMAKE_BINARY_DIR}/generated_pictures.qrc.new ${CMAKE_BINARY_DIR}/generated_pictures.qrc COPYONLY)
qt_add_big_resources(builtin_picture_objects ${CMAKE_BINARY_DIR}/generated_pictures.qrc OPTIONS --no-compress)
# Linked into every program that uses the repository (an archive member nobody references would be dropped).
target_sources(dv_resources INTERFACE ${builtin_picture_objects})
