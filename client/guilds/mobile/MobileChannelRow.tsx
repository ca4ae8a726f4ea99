import { Hash, Volume2 } from 'lucide-react';
import { animate, motion, useMotionValue } from 'motion/react';
import { type PointerEvent, useEffect, useRef } from 'react';
import type { Channel } from '../../relay/protocol';
import { channelRowOffset, swipeAxis, swipeOpensChannel } from './channelSwipe';

export interface MobileChannelRowProps {
  readonly channel: Channel;
  readonly isActive: boolean;
  readonly onSelect: () => void;
}

/** The spring every released drag rides back to rest on. */
const BACK_TO_REST = { type: 'spring', stiffness: 200, damping: 40 } as const;

interface Gesture {
  readonly pointerId: number;
  readonly startX: number;
  readonly startY: number;
  axis: 'x' | 'y' | null;
}

/**
 * One channel of the narrow guild view: a pill that opens its channel when tapped or swiped right.
 *
 * The swipe is followed by hand rather than by motion's drag: the row must trail the pointer at half
 * its distance, the open decision needs the pointer's own distance, and the click that a browser
 * sends after any pointer-up has to be told apart from a tap. The row takes only horizontal
 * gestures (touch-action pan-y), so the list still scrolls through it.
 */
export function MobileChannelRow({ channel, isActive, onSelect }: MobileChannelRowProps) {
  const x = useMotionValue(0);
  const gesture = useRef<Gesture | null>(null);
  // Set when a drag ends, so that the click which follows its pointer-up is not taken as a tap.
  const swallowClick = useRef(false);

  useEffect(
    () => () => {
      x.stop();
    },
    [x],
  );

  const endGesture = () => {
    gesture.current = null;
    animate(x, 0, BACK_TO_REST);
  };

  const onPointerDown = (event: PointerEvent<HTMLButtonElement>) => {
    if (!event.isPrimary || event.button !== 0) return;
    gesture.current = { pointerId: event.pointerId, startX: event.clientX, startY: event.clientY, axis: null };
    swallowClick.current = false;
  };

  const onPointerMove = (event: PointerEvent<HTMLButtonElement>) => {
    const current = gesture.current;
    if (current?.pointerId !== event.pointerId) return;
    const dx = event.clientX - current.startX;
    if (current.axis === null) {
      current.axis = swipeAxis(dx, event.clientY - current.startY);
      if (current.axis !== 'x') return;
      x.stop();
      event.currentTarget.setPointerCapture(event.pointerId);
    }
    if (current.axis === 'x') x.set(channelRowOffset(dx));
  };

  const onPointerUp = (event: PointerEvent<HTMLButtonElement>) => {
    const current = gesture.current;
    if (current?.pointerId !== event.pointerId) return;
    endGesture();
    if (current.axis === null) return;
    swallowClick.current = true;
    if (current.axis === 'x' && swipeOpensChannel(event.clientX - current.startX)) onSelect();
  };

  const onPointerCancel = (event: PointerEvent<HTMLButtonElement>) => {
    if (gesture.current?.pointerId === event.pointerId) endGesture();
  };

  const onClick = () => {
    if (swallowClick.current) {
      swallowClick.current = false;
      return;
    }
    onSelect();
  };

  const Icon = channel.type === 'voice' ? Volume2 : Hash;
  const look = isActive ? 'bg-channel-row-active text-white shadow-lg' : 'bg-channel-row text-gray-300';

  return (
    <div className="relative">
      <div aria-hidden className="absolute inset-0 rounded-full bg-channel-row-active/50" />
      <motion.button
        type="button"
        aria-current={isActive ? 'page' : undefined}
        style={{ x }}
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={onPointerUp}
        onPointerCancel={onPointerCancel}
        onClick={onClick}
        className={`relative flex w-full touch-pan-y items-center gap-3 rounded-full px-4 py-3.5 text-left transition-[color,background-color,box-shadow,scale] select-none active:scale-98 ${look}`}
      >
        <Icon size={24} aria-hidden className={`shrink-0 opacity-70 ${isActive ? '' : 'text-gray-400'}`} />
        <span className="min-w-0 truncate text-[17px]/normal font-medium">{channel.name}</span>
      </motion.button>
    </div>
  );
}
