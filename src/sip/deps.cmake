# Call sessions run their media over the WebRTC engine, through its interface only.
target_link_libraries(kq_sip PUBLIC kq_platform_webrtc)
# The sounds and the ringing of calls play through the call-kit plug-in and the media player.
target_link_libraries(kq_sip PUBLIC kq_kestrelio_kit kq_platform_media_player)
