# The Debian package: `cpack -G DEB` in the build folder writes tessivo_VERSION_ARCH.deb with
# everything `cmake --install` puts in place, under /usr.
set(CPACK_PACKAGE_NAME tessivo)
set(CPACK_PACKAGE_VENDOR "The Tessivo developers")
set(CPACK_PACKAGE_CONTACT "Tessivo maintainers <maintainers@users.noreply.c-seed-1933d98f.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "MIDI file player that shows the instrument on every channel")
# Lines as the control file shows them, below 80 columns.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Tessivo plays Standard MIDI Files through a built-in FluidSynth synthesizer"
  "or an ALSA sequencer port. While a song plays, it shows the song's text, the"
  "MIDI standard the song asks for (GM, GS, XG, TG300B, XG-VL, GM2) and the name"
  "and picture of the instrument on every channel."
  ""
  "tessivo-scan prints the same analysis of MIDI files on the command line, as"
  "text or as JSON.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The package carries the programs without their debugging information.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
# No Homepage field: the project has no public page yet.
# The libraries come from what the programs link (dpkg-shlibdeps); the SoundFont is a file the
# built-in synthesizer opens, which no link shows.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fluid-soundfont-gm | sf2-soundfont-gm")
# Songs with Japanese or Chinese text show boxes without a CJK font; GS songs find their
# variation sounds in the GS SoundFont.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk | fonts-ipafont, fluid-soundfont-gs")

# What Debian asks of every package in /usr/share/doc/NAME: the copyright, and the changelog of
# a native package, compressed as dpkg does (-9n: no name or time in it, the same bytes every
# build). The release and its date are the newest of the metainfo's releases.
set(doc_folder ${CMAKE_BINARY_DIR}/debian-doc)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/copyright.in ${doc_folder}/copyright @ONLY)
file(STRINGS ${PROJECT_SOURCE_DIR}/desktop/tessivo.metainfo.xml.in release_line
     REGEX "<release version=" LIMIT_COUNT 1)
string(REGEX MATCH "date=\"([0-9-]+)\"" _ "${release_line}")
set(TESSIVO_RELEASE_DATE ${CMAKE_MATCH_1})
execute_process(COMMAND date -u -R -d "${TESSIVO_RELEASE_DATE} 12:00"
                OUTPUT_VARIABLE release_date_rfc OUTPUT_STRIP_TRAILING_WHITESPACE)
file(WRITE ${doc_folder}/changelog
  "tessivo (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
  "  * Release ${PROJECT_VERSION}: see the release notes in\n"
  "    /usr/share/metainfo/${TESSIVO_APP_ID}.metainfo.xml.\n\n"
  " -- ${CPACK_PACKAGE_CONTACT}  ${release_date_rfc}\n")
add_custom_command(OUTPUT ${doc_folder}/changelog.gz
  COMMAND gzip -9nkf ${doc_folder}/changelog
  DEPENDS ${doc_folder}/changelog
  COMMENT "Compressing the package's changelog"
  VERBATIM)
add_custom_target(debian-doc ALL DEPENDS ${doc_folder}/changelog.gz)
install(FILES ${doc_folder}/copyright ${doc_folder}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tessivo)

include(CPack)
