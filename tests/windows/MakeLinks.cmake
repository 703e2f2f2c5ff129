# Makes the links the Windows file test looks at: cmake -DDIR=<folder> -P MakeLinks.cmake
file(REMOVE_RECURSE ${DIR})
file(MAKE_DIRECTORY ${DIR}/folder)
file(WRITE ${DIR}/file "x")
file(CREATE_LINK file ${DIR}/to-file SYMBOLIC)
file(CREATE_LINK folder ${DIR}/to-folder SYMBOLIC)
file(CREATE_LINK missing ${DIR}/dangling SYMBOLIC)
