# cmake -DRPX=<executable> -DDUMP=<folder> -DSOURCE=<sample/dump> [-DSHADERS=<gfd>]
# -P make_dump.cmake: lays out the sample title's two title folders in DUMP, the update
# holding the executable and the base the shaders' GFD file. The update's folder
# carries the version in its name, as a development layout's extracted dump does.
set(base "${DUMP}/000500001c4b7a00")
set(update "${DUMP}/0005000e1c4b7a00_v32")
file(REMOVE_RECURSE "${DUMP}")
foreach(title base update)
  set(folder "${${title}}")
  file(MAKE_DIRECTORY "${folder}/code" "${folder}/meta" "${folder}/content")
  configure_file("${SOURCE}/${title}/app.xml" "${folder}/code/app.xml" COPYONLY)
  configure_file("${SOURCE}/${title}/meta.xml" "${folder}/meta/meta.xml" COPYONLY)
  # Content files of the features (sample/dump/<title>/content/...).
  if(EXISTS "${SOURCE}/${title}/content")
    file(COPY "${SOURCE}/${title}/content/" DESTINATION "${folder}/content")
  endif()
endforeach()
file(WRITE "${base}/content/greeting.txt" "hello from the sample title's base\n")
file(WRITE "${update}/content/greeting.txt" "hello from the sample title's update v32\n")
if(SHADERS)
  configure_file("${SHADERS}" "${base}/content/nativeCafe/es/sample.gfd" COPYONLY)
endif()
configure_file("${RPX}" "${update}/code/TNRQ_Cafe_US.rpx" COPYONLY)
