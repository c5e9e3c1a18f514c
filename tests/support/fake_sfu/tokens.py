"""LiveKit access tokens: HS256 JSON Web Tokens whose issuer is the API key."""
import jwt

# Clocks of the token's minter and ours may differ by this much.
LEEWAY_SECONDS = 10


class TokenRefused(Exception):
    """The reason is the text /rtc/validate answers with."""


def verify(token, api_key, api_secret):
    """Returns the claims of a token that grants joining a room, else raises TokenRefused."""
    if not token:
        raise TokenRefused("no access token")
    try:
        unverified = jwt.decode(token, options={"verify_signature": False})
    except jwt.PyJWTError as e:
        raise TokenRefused(f"malformed token: {e}") from None
    if unverified.get("iss") != api_key:
        raise TokenRefused("unknown API key")
    try:
        claims = jwt.decode(token, api_secret, algorithms=["HS256"], leeway=LEEWAY_SECONDS,
                            options={"require": ["exp", "sub"]})
    except jwt.ExpiredSignatureError:
        raise TokenRefused("token expired") from None
    except jwt.InvalidSignatureError:
        raise TokenRefused("invalid token signature") from None
    except jwt.PyJWTError as e:
        raise TokenRefused(f"invalid token: {e}") from None
    video = claims.get("video") or {}
    if not video.get("roomJoin") or not video.get("room"):
        raise TokenRefused("token grants no room join")
    return claims
