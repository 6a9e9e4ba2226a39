# Call sessions run their media over the WebRTC engine, through its interface only.
target_link_libraries(kq_sip PUBLIC kq_platform_webrtc)
